// What a path named on a command line stands for.
#pragma once

namespace plat {

enum class pathkind { missing, unreachable, file, directory, other };

// What stands at path (the tools' backslash form), a link followed: the
// user named it.  unreachable: something may stand there, but the system
// will not say (no access to a folder on the way, an error).
pathkind kindof(const char* path) noexcept;

}  // namespace plat
