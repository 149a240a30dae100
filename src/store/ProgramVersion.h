#pragma once
// The program's version, as the About window and `errandor --version` show it.

namespace store {

inline constexpr const char* kProgramVersion = "1.9h";

}  // namespace store
