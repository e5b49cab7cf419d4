(** Adds. *)
val add : int -> int -> int
type t = { name : string }
