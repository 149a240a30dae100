// One QApplication for the whole test program on the offscreen platform, with
// English month and day names and the fixed date and time formats active, as
// in the running program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <memory>

#include "edit/DateTimeForms.h"

namespace {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setApplicationName(QStringLiteral("Errandor"));
        forms::InitUserFormats(QLocale(QLocale::English, QLocale::UnitedStates));
        forms::SaveUserFormats();
        forms::UseFixedFormats();
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "print_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
