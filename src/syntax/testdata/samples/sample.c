/*
 * Adds 1 and LIMIT and prints the sum, 11.
 */
#include <stdio.h>
#define LIMIT 10
static int add(int a, int b) { return a + b; }
int main(void) { printf("%d\n", add(1, LIMIT)); }
