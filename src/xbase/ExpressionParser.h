#pragma once
// Compiling the expression language (Expression.h) into its program
// (ExpressionProgram.h).

#include <string_view>
#include <vector>

#include "xbase/ExpressionProgram.h"
#include "xbase/Field.h"
#include "xbase/Status.h"

namespace xbase::expr {

// Compiles `text` for records laid out as `fields` into `out`, a new
// Program. On error the message names the position (1-based) and the fault,
// and `out` is to be thrown away.
Status CompileProgram(std::string_view text, const std::vector<FieldInfo>& fields, Program* out);

}  // namespace xbase::expr
