with source as (

    select * from {{ source('shop', 'raw_orders') }}

)

select
    id as order_id,
    user_id as customer_id,
    order_date,
    status,
    amount_cents / 100.0 as amount
from source
