/*
 * Defines a one-value class template and an integer doubling function.
 */
namespace app {
template <typename T> class Box { public: T value; };
auto twice(int x) -> int { return x * 2; } // doubles
}
