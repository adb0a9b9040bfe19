#include "letter.hpp"
namespace talvo::letter {
void PrintLetter(formkit::FormKit&) {}
}  // namespace talvo::letter
