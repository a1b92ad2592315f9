// The baseline of the tool's start-up: a C++ program that prints one line.
#include <iostream>

int main() {
  std::cout << "one line" << std::endl;
  return 0;
}
