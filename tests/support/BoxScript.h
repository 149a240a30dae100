#pragma once
// Answers the message boxes of a test through the seam of ui/MessageBoxes.h
// and records what was asked: boxes that ask Yes or No (Confirm and
// InfoQuestionBox) take the answers of `yes` in order (No once the script is
// used up), the other boxes are acknowledged. The
// previous handler is back when the script goes.

#include <QStringList>
#include <deque>
#include <vector>

#include "ui/MessageBoxes.h"

class BoxScript {
  public:
    BoxScript();
    ~BoxScript();
    BoxScript(const BoxScript&) = delete;
    BoxScript& operator=(const BoxScript&) = delete;

    // The texts asked so far, in order.
    QStringList Texts() const;

    std::deque<bool> yes;
    std::vector<MessageBoxRequest> asked;

  private:
    MessageBoxHandler previous_;
};
