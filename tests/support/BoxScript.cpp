#include "support/BoxScript.h"

#include <utility>

BoxScript::BoxScript() {
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
        asked.push_back(request);
        if (!request.AsksYesNo()) return true;
        if (yes.empty()) return false;
        const bool answer = yes.front();
        yes.pop_front();
        return answer;
    });
}

BoxScript::~BoxScript() {
    SetMessageBoxHandler(std::move(previous_));
}

QStringList BoxScript::Texts() const {
    QStringList texts;
    for (const MessageBoxRequest& request : asked) texts << request.text;
    return texts;
}
