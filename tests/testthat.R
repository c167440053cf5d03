library(testthat)
library(scattershape)

test_check("scattershape")
