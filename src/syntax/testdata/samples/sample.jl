# square
function sq(x::Int)
    return x^2
end
println("v = $(sq(3))")
