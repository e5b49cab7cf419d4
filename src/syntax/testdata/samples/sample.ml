(* add *)
let add x y = x + y
let () = print_endline (string_of_int (add 1 2))
