# greeter
class Greeter
  def greet(name) = "hi #{name}"
end
puts Greeter.new.greet(:x)
