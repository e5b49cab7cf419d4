using System;
public class Greeter {
    public string Name { get; set; } = "x";
    public void Say() => Console.WriteLine($"Hi {Name}");
}
