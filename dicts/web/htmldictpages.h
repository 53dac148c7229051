// HTML dictionary pages (dicts/htmldict.h) run in the system's browser
// window: the request is the window's data text, the answer the data text
// the page left when the window was done.
#pragma once

namespace tarq {

// Makes every HTML dictionary of the process run its page through
// OpenBrowser. Needs the Qt application.
void InstallHtmlDictPages();

}  // namespace tarq
