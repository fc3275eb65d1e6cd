#pragma once
// The process's limit of open descriptors (sockets, files, event descriptors) and how many of them
// are in use.

namespace lkp {

// Raises the soft limit to the hard one (a server's clients each cost descriptors); returns the
// limit now in effect.
int RaiseDescriptorLimit();
// The soft limit in effect.
int DescriptorLimit();
// The descriptors the process has open; the limit when they cannot be counted (none is free to
// count them with), so that a caller asking what is left finds nothing.
int OpenDescriptorCount();

}  // namespace lkp
