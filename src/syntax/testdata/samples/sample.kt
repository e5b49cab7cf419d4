package demo
// entry
fun main(args: Array<String>) {
    val name = "x"
    println("Hi $name ${args.size}" + MAX_SIZE)
}
