import 'dart:math';
class Point { final int x; const Point(this.x); }
void main() { print('x: ${Point(1).x}'); }
