#pragma once

namespace Script {

// Large lists and texts grow by moving into a block twice as large. Served
// fresh from the system, every such block costs a page fault per page on
// first touch, which made growing a list of 40,000 items cost ten times as
// much as one of 10,000. Once per process, this keeps blocks up to 32 MB in
// the heap and lets the heap keep 64 MB it no longer uses, so that a block
// freed by one growth step serves the next one without faults.
void reuseHeapBlocks();

} // namespace Script
