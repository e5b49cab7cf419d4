import Foundation
struct User { let name: String }
func greet(_ u: User) -> String { return "Hi \(u.name)" }
