module Main where
-- | Entry
main :: IO ()
main = putStrLn (show (1 + 2 :: Int))
