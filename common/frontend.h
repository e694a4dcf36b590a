// Pieces shared by the three tools' command lines.
#pragma once

// The force-transparent argument turns the switch on when its first
// character is y or Y; anything else, an empty argument included, leaves it off.
inline bool isyes(const char* arg)
{
    return arg[0] == 'y' || arg[0] == 'Y';
}

// Input and output paths of the per-file drivers are composed within this bound.
constexpr unsigned driverbound = 1000;
