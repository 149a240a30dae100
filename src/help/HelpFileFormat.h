#pragma once
// The help file format (ERRAN.HLP, QUILLON.HLP): UTF-8 text, lines ended by
// LF or CR LF, read line by line.
//
//   line 1            ERRANDOR HELP 1          the format and its version
//   ; any text        a comment, anywhere; ignored
//   @title <text>     the file's title (the help window's caption); at most
//                     once, before the first section
//   @contents         starts the contents section; at most once
//   @topic <n> <text> starts topic number n (decimal, 1 to 999999999, unique
//                     in the file) with its title
//
// Inside a section (the lines up to the next @contents or @topic):
//   blank line        ends the paragraph or list item before it
//   ## <text>         a subheading (one line)
//   - <text>          starts a list item
//   \<text>           a line taken as it is after the backslash, so that a
//                     line may begin with '@', ';', '#', '-' or '\'
//   any other line    text; it continues the paragraph or list item above it
//                     (lines are joined with one blank)
//
// Only blank lines, comments and @title may stand before the first section.
// The contents view shows the @contents section (if any) and then a list of
// every topic's title, in file order, each leading to its topic.

namespace help::format {

inline constexpr char kFirstLine[] = "ERRANDOR HELP 1";
inline constexpr char kComment = ';';
inline constexpr char kTitle[] = "@title";
inline constexpr char kContents[] = "@contents";
inline constexpr char kTopic[] = "@topic";
inline constexpr char kSubheading[] = "## ";
inline constexpr char kListItem[] = "- ";
inline constexpr char kLiteral = '\\';
inline constexpr int kMaxTopic = 999999999;

}  // namespace help::format
