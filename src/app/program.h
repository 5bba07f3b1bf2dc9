// The whole program behind main(): the command line, the instance test, the wiring of the tiers and the
// application's run.
#pragma once

namespace pxh {

// Answers the process's exit status.
// AArgc is a reference: Qt keeps it for the life of its application object.
int RunProgram(int& AArgc, char** AArgv);

} // namespace pxh
