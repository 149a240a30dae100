#pragma once
// The questions and notices every window asks and gives: ConfirmBox (Yes/No,
// captioned "Confirm"), InfoBox (OK, captioned "Information") and the plain
// box captioned with the application title, and InfoQuestionBox (Yes/No,
// captioned "Information").
//
// Every box goes through one replaceable handler, so that tests answer them
// and record what was asked (tests/support/BoxScript.h); without a handler
// the real modal QMessageBox is shown, blocking every window of the
// application while it is up.

#include <QString>
#include <functional>

// "Yes"/"No" box captioned "Confirm" with the question icon; true only on Yes.
bool ConfirmBox(const QString& text);
// "OK" box captioned "Information" with the information icon.
void InfoBox(const QString& text);
// "OK" box captioned with the application title, without icon.
void PlainMessageBox(const QString& text);
// "Yes"/"No" box captioned "Information" with the information icon (a
// question asked while work is going, as "Cancel Printing?"); true only on Yes.
bool InfoQuestionBox(const QString& text);

// One question or notice as the handler sees it.
struct MessageBoxRequest {
    enum class Kind { Confirm, Information, Plain, InformationQuestion };
    Kind kind = Kind::Information;
    QString caption;  // "Confirm", "Information" or the application title
    QString text;

    // Confirm and InformationQuestion boxes ask Yes or No.
    bool AsksYesNo() const { return kind == Kind::Confirm || kind == Kind::InformationQuestion; }
};
// Answers a box: the result is the Yes answer of a box that asks Yes or No
// (ignored for the others).
using MessageBoxHandler = std::function<bool(const MessageBoxRequest&)>;
// Installs `handler` (an empty one restores the real boxes); returns the
// previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
