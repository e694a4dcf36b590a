// What a path named on a command line stands for.
#pragma once

namespace plat {

enum class pathkind { missing, file, directory, other };

// What stands at path (the tools' backslash form), a link followed: the
// user named it.
pathkind kindof(const char* path) noexcept;

}  // namespace plat
