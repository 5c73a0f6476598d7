/*
 * Ends a run by throwing ProgramEnd with an empty report.
 */
#include "program/program_end.h"

namespace program {

void EndProgram(ExitStatus status) { throw ProgramEnd{static_cast<int>(status), {}}; }

}  // namespace program
