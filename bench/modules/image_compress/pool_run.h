// The pool side of the image benchmark, run in a child process of its own:
//   --run-pool <list file> <output folder> <quality> <pool limit> <cache folder>
// converts every listed image through the image module's pool and exits 0 when each gave
// exactly one successful result.
#pragma once

int RunPoolChild(int argc, char** argv);
