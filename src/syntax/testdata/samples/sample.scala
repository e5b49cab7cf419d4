object Main {
  // entry
  def main(args: Array[String]): Unit = println(s"n = ${args.length}")
}
