// What an operation that can fail with a reason gives back: its value, or the error that says
// why there is none. Every such operation of the system answers in this one shape; a yes-or-no
// question answers with a bool, and a run-time error that ends the program is the thrown halt
// of program.h.
//
//   Result<int, std::string> line = ConnectTcp(host, port);
//   if (!line) report(line.error()); else use(*line);
//
// Result<void, E> is the shape of an operation that gives nothing back but its failure.
#pragma once
#include <utility>
#include <variant>

namespace platform {

// The error of a failed operation, to make a Result from: return Fail(reason).
template <typename E>
struct Failure {
  E error;
};
template <typename E>
Failure<std::decay_t<E>> Fail(E&& error) {
  return {std::forward<E>(error)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  template <typename F>
  Result(Failure<F> failed) : held_(std::in_place_index<1>, std::move(failed.error)) {}

  bool ok() const { return held_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // The value; only of a result that is ok.
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  // Why there is no value; only of a result that is not ok.
  const E& error() const { return std::get<1>(held_); }

 private:
  std::variant<T, E> held_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <typename F>
  Result(Failure<F> failed) : failed_(true), error_(std::move(failed.error)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Why it failed; only of a result that is not ok.
  const E& error() const { return error_; }

 private:
  bool failed_ = false;
  E error_{};
};

}  // namespace platform
