#pragma once

#include <exception>

// Thrown wherever a run's stop flag is seen: the run ends as stopped, not failed.
class Cancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "cancelled"; }
};
