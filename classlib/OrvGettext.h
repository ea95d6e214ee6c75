#pragma once

// Marks a text for the catalogue where it is written into a table; the code
// that shows it later passes it through gettext.
#define gettext_noop(s) (s)
