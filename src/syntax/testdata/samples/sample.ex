defmodule Greeter do
  @moduledoc "Greets."
  def hello(name), do: "Hello #{name}" |> String.upcase()
end
