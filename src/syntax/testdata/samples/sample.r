# mean
f <- function(x, na.rm = TRUE) mean(x)
print(f(c(1, 2, NA)))
