#pragma once
// The engine environment of the task table: the settings under which the rest
// of the program sees it. Only `Deleted` differs from the engine's defaults and
// only it reaches the engine (Apply); the others are kept for completeness.

namespace store {

class TodoApollo;

class ApolloEnv1 {  // named as designed: the main window's one engine environment
  public:
    bool Deleted = true;  // deleted-marked records are skipped by every move
    bool Exact = false;
    bool Century = false;
    int DateFormat = 0;
    int LockTimeout = 1;
    int MemoBlockSize = 64;
    bool SoftSeek = false;

    // Hands the non-default settings to the engine: SetDeleted(Deleted).
    // Called once when the main window is created, before the table opens.
    void Apply(TodoApollo& apollo) const;
};

}  // namespace store
