#pragma once

class QString;

namespace ParallelBench {

// ПАРАЛЕЛНО with six branches on six threads against one branch on the
// calling thread, for several kinds of branch body, with the CPU time each
// branch took and the load of the machine at the time. Only the bodies
// whose name contains `filter`, when it is given.
void run(int turns, const QString& filter);

} // namespace ParallelBench
