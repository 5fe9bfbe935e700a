with source as (

    select * from {{ source('shop', 'raw_customers') }}

)

select
    id as customer_id,
    first_name,
    last_name,
    lower(email) as email,
    created_at::date as signup_date
from source
