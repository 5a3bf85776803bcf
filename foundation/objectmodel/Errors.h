/*
 * Exception classes built on std::runtime_error, so a handler for std::exception gets their
 * messages. Each can carry a custom text, which the import code needs to rethrow it in the same
 * class with its place in front.
 */
#pragma once
#include <stdexcept>
#include <string>

// The run-time errors that the scene model reports besides its own classes.
class ERangeError : public std::runtime_error {
public:
    ERangeError() : std::runtime_error("Range check error") {}
    explicit ERangeError(const std::string& m) : std::runtime_error(m) {}
};

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EInvalidCast : public std::runtime_error {
public:
    EInvalidCast() : std::runtime_error("Invalid class typecast") {}
    explicit EInvalidCast(const std::string& m) : std::runtime_error(m) {}
};

class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
