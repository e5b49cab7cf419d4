package demo;
public class App {
    @Override public String toString() { return "App" + 1; }
}
