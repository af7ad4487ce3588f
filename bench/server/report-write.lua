-- wrk script: start reports (CExecuteProduct) as the desktop program posts them,
-- each with a number of its own, so that every request is one committed write.
local counter = 0

function setup(thread)
    thread:set("id", counter)
    counter = counter + 1
end

function init(args)
    n = 0
end

request = function()
    n = n + 1
    local body = string.format(
        '{"cProductId":"21e7a8a1ecb0e00b9","date":"2024-08-31 10:00:00","ip":"10.0.%d.%d","computerName":"bench"}',
        id, n % 65536)
    return wrk.format("POST", "/api/v1/CExecuteProduct", {
        ["x-api-key"] = os.getenv("VARNOCK_API_KEY"),
        ["Content-Type"] = "application/json",
    }, body)
end
