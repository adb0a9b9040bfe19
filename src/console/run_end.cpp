/*
 * Calls the given run once and turns an exception that ends it into a RunOutcome; a normal return
 * leaves the outcome at its defaults.
 */
#include "console/run_end.hpp"

#include "console/console.hpp"

namespace talvo::console {

RunOutcome run_to_end(Console& console, const std::function<void()>& run) {
  RunOutcome outcome;
  try {
    try {
      run();
    } catch (const std::out_of_range&) {
      // Called inside the inner handler, so what it throws still reaches the outer ones.
      console.illegal_function_call();  // the report for an argument out of range
    }
  } catch (const RunEnd& end) {
    outcome.status = end.exit_status();
    outcome.interrupted = end.kind() == EndKind::Interrupted;
  } catch (const SignalStop& stop) {
    outcome.signal_number = stop.signal_number;
  } catch (const std::exception& error) {
    outcome.failure = error.what();
  }
  return outcome;
}

}  // namespace talvo::console
