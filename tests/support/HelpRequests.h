#pragma once
// Records the help viewer's requests instead of opening the help window, for
// as long as it lives. REQUIRES: the test links the help library.

#include <vector>

#include "help/HelpViewer.h"

class HelpRequests {
  public:
    HelpRequests() {
        previous_ = help::SetHelpViewerHandler(
            [this](const help::HelpRequest& request) { asked.push_back(request); });
    }
    ~HelpRequests() { help::SetHelpViewerHandler(previous_); }
    HelpRequests(const HelpRequests&) = delete;
    HelpRequests& operator=(const HelpRequests&) = delete;

    std::vector<help::HelpRequest> asked;

  private:
    help::HelpViewerHandler previous_;
};
