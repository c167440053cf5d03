# The main job: posterior inference on two real data sets that ship with R.
#
# 1. Wishart model: the monthly realized covariance matrices (p = 4) of the
#    daily log returns of the DAX, SMI, CAC and FTSE indices
#    (datasets::EuStockMarkets, 1991-1998).
# 2. Gamma model: the average yearly precipitation of 70 US cities
#    (datasets::precip).
#
# Prints both fits and writes their plots to PNG files in the current folder.
library(scattershape)

set.seed(20261216)

prices <- datasets::EuStockMarkets
returns <- diff(log(prices))
# Trading days carry fractional-year time stamps; a month is year * 12 + month.
month <- floor(stats::time(returns) * 12 + 1e-8)
months <- split(seq_len(nrow(returns)), month)
months <- months[lengths(months) >= 15]  # drop the partial first and last months
realized <- vapply(months, function(days) crossprod(returns[days, , drop = FALSE]),
                   matrix(0, 4, 4))
dimnames(realized) <- list(colnames(prices), colnames(prices), names(months))

cat(sprintf("EuStockMarkets: %d monthly realized covariance matrices (4 x 4)\n\n",
            dim(realized)[3]))
wishart_fit <- scatter_shape(realized, nsamp = 5000)
print(wishart_fit)

cat("\nPrecipitation of 70 US cities (inches per year)\n\n")
gamma_fit <- gamma_inference(as.numeric(datasets::precip), nsamp = 5000)
print(gamma_fit)

files <- c("scattershape_wishart_eustockmarkets.png", "scattershape_gamma_precip.png")
grDevices::png(files[1], width = 1000, height = 480)
plot(wishart_fit)
invisible(grDevices::dev.off())
grDevices::png(files[2], width = 600, height = 480)
plot(gamma_fit)
invisible(grDevices::dev.off())
cat("\nPlots written to", paste(file.path(getwd(), files), collapse = " and "), "\n")
