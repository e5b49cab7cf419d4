use std::fmt;
/// A point.
struct Point<'a> { name: &'a str }
fn main() { let p = Point { name: "x" }; println!("{}", p.name); }
