#pragma once
// A fresh temporary directory for one test, removed with everything in it.

#include <QString>
#include <QTemporaryDir>

class TempDir {
  public:
    bool IsValid() const { return dir_.isValid(); }
    // The directory's path ending in '/', as the store wants a data directory.
    QString Dir() const { return dir_.path() + QLatin1Char('/'); }
    QString File(const QString& name) const { return Dir() + name; }

  private:
    QTemporaryDir dir_;
};
