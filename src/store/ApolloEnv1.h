#pragma once
// The engine environment of the task table: the settings under which the rest
// of the program sees it. `Deleted` is handed to the engine when the main
// window is created (Apply); `SoftSeek` is on only around the calendar jump.

namespace store {

class TodoApollo;

class ApolloEnv1 {  // named as designed: the main window's one engine environment
  public:
    bool Deleted = true;  // deleted-marked records are skipped by every move
    bool SoftSeek = false;

    // Hands the non-default settings to the engine: SetDeleted(Deleted).
    // Called once when the main window is created, before the table opens.
    void Apply(TodoApollo& apollo) const;
};

}  // namespace store
