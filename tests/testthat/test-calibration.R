test_that("posterior ranks of the true parameters are uniform (light calibration)", {
  skip_on_cran()
  set.seed(2718)
  M <- 19  # 20 possible ranks, in 4 bins of 5
  settings <- list(
    wishart = function() sbc_wishart_ranks(p = 2, n = 8, M = M, beta = 3, eta = 0.5, kappa = 2),
    gamma = function() sbc_gamma_ranks(n = 10, M = M, beta = 3, eta = 0.5, kappa = 2, mu0 = 1.5),
    wishart_direct = function() sbc_wishart_ranks(p = 2, n = 8, M = M, beta = 3, eta = 0.5,
                                                  kappa = 2, proposal = "direct"))
  for (name in names(settings)) {
    ranks <- do.call(rbind, replicate(200, settings[[name]](), simplify = FALSE))
    expect_gt(nrow(ranks), 190)
    for (quantity in colnames(ranks)) {
      expect_gt(rank_uniformity(ranks[, quantity], M, J = 4), 1e-4,
                label = paste(name, quantity))
    }
  }
})
