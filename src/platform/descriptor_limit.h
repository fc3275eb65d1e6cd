#pragma once
// The process's limit of open descriptors (sockets, files, event descriptors).

namespace lkp {

// Raises the soft limit to the hard one (a server's clients each cost descriptors); returns the
// limit now in effect.
int RaiseDescriptorLimit();
// The soft limit in effect.
int DescriptorLimit();

}  // namespace lkp
