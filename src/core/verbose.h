// The program-wide trace switch (-v): 0 at start, 1 after -v. Clients copy it into their
// own trace field; the runs read it for their extra report lines.
#pragma once

extern int verbose;
