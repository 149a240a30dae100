#pragma once
// The task grid's columns, left to right as designed. Each shows one field of
// TodoTable (TodoTable::ColumnField gives its title and display width).

namespace store {

enum class GridColumn {
    Date,  // ShowDate: "d mmm, yy" or empty
    Time,  // ShowTime: " hh:mmam/pm" or empty
    Task,  // ShowDesc: the description after one blank
    Done,  // IsDone: "Y" or "N"
    Keys,  // KEYS: the key words as stored
};

inline constexpr int kGridColumnCount = 5;

}  // namespace store
