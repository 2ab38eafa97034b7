// The image module's back end side of the image benchmark, run in a child process of its own:
//   --run-bll <list file> <output folder> <fast level> <data home> <report file> <pool limit>
// lists every image as the page's import does (analysis, then the item list), presses the start
// button (CiBllMain::StartBatch) and serves the main window's messages (1227 to the back end)
// until the pool is idle (1956). The report's first line is "#batch", the batch's wall and CPU
// seconds (from the start button to the idle pool) and the seconds the listing took; then one
// line per image, separated by tabs: the source, "ok" or "failed", the output path, its size and
// the failure's text. Exits 0 when every image gave one successful result.
#pragma once

int RunBllChild(int argc, char** argv);
